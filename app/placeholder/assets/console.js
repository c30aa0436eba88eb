// Stand-in console page until the real front end is built into web/dist.
const root = document.getElementById('root');
root.textContent = 'Console du jeu';
window.__TESS__?.listen('tess://game-log', (lines) => {
  for (const { line } of lines) root.append(document.createElement('br'), line);
});
