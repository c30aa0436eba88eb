// A whole number whose digits roll to their new value, with a short pulse when it changes.
import { motion, useAnimate } from 'motion/react';
import { useEffect, useRef } from 'react';
import { format_grouped } from './format';
import { use_reduced_motion } from './reduced_motion';

const DIGIT_SPRING = { type: 'spring', stiffness: 420, damping: 34, mass: 0.6 } as const;
const STRIP = ['0', '1', '2', '3', '4', '5', '6', '7', '8', '9'];

interface Glyph {
  key: string;
  char: string;
}

// Keys count places from the right, so a digit keeps its strip when the number grows.
function glyphs(text: string): Glyph[] {
  let place = 0;
  return [...text]
    .reverse()
    .map((char) => (/\d/.test(char) ? { key: `d${place++}`, char } : { key: `s${place}-${char}`, char }))
    .reverse();
}

function DigitStrip({ digit }: { digit: number }) {
  return (
    <span className="rolling-window">
      <motion.span className="rolling-strip" initial={false} animate={{ y: `${-digit * 10}%` }} transition={DIGIT_SPRING}>
        {STRIP.map((d) => (
          <span key={d}>{d}</span>
        ))}
      </motion.span>
    </span>
  );
}

export function RollingNumber({ value }: { value: number }) {
  const text = format_grouped(value);
  const reduced = use_reduced_motion();
  const [scope, animate] = useAnimate<HTMLSpanElement>();
  const shown = useRef<number | null>(null);

  useEffect(() => {
    const before = shown.current;
    shown.current = value;
    if (reduced || before === null || before === value || !scope.current) return;
    void animate(
      scope.current,
      { scale: [1, 1.14, 1], filter: ['brightness(1)', 'brightness(1.8)', 'brightness(1)'] },
      { duration: 0.45 },
    );
  }, [value, reduced, animate, scope]);

  if (reduced) return <span className="rolling-number">{text}</span>;
  return (
    <span ref={scope} className="rolling-number">
      <span className="sr-only">{text}</span>
      <span aria-hidden="true" className="rolling-digits">
        {glyphs(text).map(({ key, char }) =>
          /\d/.test(char) ? <DigitStrip key={key} digit={Number(char)} /> : <span key={key}>{char}</span>,
        )}
      </span>
    </span>
  );
}
