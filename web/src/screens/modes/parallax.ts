// The backdrop's parallax: the pointer's position over the window, mapped to -1..1 on each axis, moves
// the layer through a soft spring by up to 14 pixels across and 8 down, opposite to the pointer.
// Without compositing each frame of it repaints the whole window, and the spring's tail creeps on in
// hundredths of a pixel for seconds after the pointer stopped: there the layer moves in whole pixels
// (a frame only when the offset changes by one) and the spring rests within half a pixel of its target.
import { type MotionValue, useSpring, useTransform } from 'motion/react';
import { useEffect } from 'react';
import { composited } from '../../components/compositing';

const SPRING = { stiffness: 30, damping: 20 };
const SPRING_IN_PIXELS = { ...SPRING, restDelta: 0.5, restSpeed: 2 };
const REACH = { x: 14, y: 8 };

export function use_parallax(still: boolean): { x: MotionValue<number>; y: MotionValue<number> } {
  const spring = composited ? SPRING : SPRING_IN_PIXELS;
  const x = useSpring(0, spring);
  const y = useSpring(0, spring);
  const whole_x = useTransform(x, Math.round);
  const whole_y = useTransform(y, Math.round);

  useEffect(() => {
    if (still) return;
    const on_move = (event: PointerEvent) => {
      x.set(-((event.clientX / window.innerWidth) * 2 - 1) * REACH.x);
      y.set(-((event.clientY / window.innerHeight) * 2 - 1) * REACH.y);
    };
    window.addEventListener('pointermove', on_move);
    return () => window.removeEventListener('pointermove', on_move);
  }, [still, x, y]);

  return composited ? { x, y } : { x: whole_x, y: whole_y };
}
