// The veil over the whole window beneath a dialog or the trailer. It fades in, and fades out before it
// goes: the stylesheet draws both fades ("Dialogs" in theme.css), on the same clock as the blur that it
// lays beneath the veils when the window draws without compositing, so that the blur comes and goes with
// the veil. A veil that fades out is marked "leaving" and leaves the page once its fade has ended, or at
// once where no fade runs (an engine that draws no animation).
import { usePresence } from 'motion/react';
import { useEffect, useRef, type AnimationEvent, type MouseEvent, type ReactNode } from 'react';

export interface VeilProps {
  className: string;
  testId?: string;
  onMouseDown: (event: MouseEvent<HTMLDivElement>) => void;
  children: ReactNode;
}

export function Veil({ className, testId, onMouseDown, children }: VeilProps) {
  const [present, safe_to_remove] = usePresence();
  const veil = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!present && !veil.current?.getAnimations?.().length) safe_to_remove();
  }, [present, safe_to_remove]);
  const faded_out = (event: AnimationEvent<HTMLDivElement>) => {
    if (!present && event.target === event.currentTarget) safe_to_remove();
  };
  return (
    <div
      ref={veil}
      className={className}
      data-testid={testId}
      data-veil={present ? 'shown' : 'leaving'}
      onMouseDown={onMouseDown}
      onAnimationEnd={faded_out}
    >
      {children}
    </div>
  );
}
