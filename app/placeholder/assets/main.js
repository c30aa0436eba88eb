// Stand-in page until the real front end is built into web/dist.
const root = document.getElementById('root');
root.textContent = 'Tessaly';
root.addEventListener('mousedown', (e) => {
  if (e.button === 0) window.__TESS__?.window.startDragging();
});
