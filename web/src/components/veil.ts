// Whether a veil (a dialog's, or the trailer's: an element of the body marked "data-veil") covers the main
// screen. Without compositing, what lies beneath a veil is drawn blurred by a filter of its own, and each
// picture of it costs that blur too. There the live dots' rings and the aurora's drift change the veiled
// screen by a level of 255 at most, which nobody can see: they stand still beneath a veil, and go on once
// it has gone.
import { composited } from './compositing';

export function still_beneath_veil(): boolean {
  return !composited && document.querySelector('body > [data-veil]') !== null;
}
