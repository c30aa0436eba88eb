// How the window draws the page. Without a GPU the shell draws its views without compositing and marks
// the document before the first paint ("data-compositing" "off"): the engine then draws no backdrop
// filter, and every frame costs a whole new picture of the window in two processes however little of it
// changed, so motion that runs while nobody uses the window is drawn in as few frames as it can be.
export const composited = document.documentElement.dataset.compositing !== 'off';
