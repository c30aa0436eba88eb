// How the window draws the page. Without a GPU the shell draws its views without compositing and marks
// the document before the first paint ("data-compositing" "off"): the engine then draws no backdrop
// filter, and every frame costs a whole new picture of the window in two processes however little of it
// changed, so motion that runs while nobody uses the window is drawn in as few frames as it can be.
export const composited = document.documentElement.dataset.compositing !== 'off';

// An easing that moves in `count` equal steps: an animation eased so changes its picture `count` times
// whatever the frame rate, where a smooth one repaints at every frame.
export function in_steps(count: number): (progress: number) => number {
  return (progress) => (progress >= 1 ? 1 : Math.floor(progress * count) / count);
}
