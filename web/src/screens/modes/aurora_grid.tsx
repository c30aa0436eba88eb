// The aurora's faint 48 px grid, fading out from the centre: 1 px lines of the page's ink at alpha "08",
// gone at 70 % of the way to the farthest corner. The lines are stroked with a radial gradient rather
// than masked: a mask makes the engine draw the grid into a layer of its own and mask it on every repaint,
// a quarter of the cost of repainting the whole window when it draws without a GPU.
import { useId } from 'react';

const SPACING = 48;
const LIMIT = { width: 7680, height: 4320 }; // lines are laid out this far; the layer clips them to its box

function lines(count: number, line: (at: number) => string): string {
  return Array.from({ length: count }, (_, i) => line(i * SPACING + 0.5)).join('');
}

const ROWS = lines(LIMIT.height / SPACING, (y) => `M0 ${y}H${LIMIT.width}`);
const COLUMNS = lines(LIMIT.width / SPACING, (x) => `M${x} 0V${LIMIT.height}`);

export function AuroraGrid() {
  const fade = useId();
  const stroke = `url(#${CSS.escape(fade)})`;
  return (
    <svg className="absolute inset-0 size-full" aria-hidden="true">
      <defs>
        {/* A radius in percent is of the box's diagonal over √2: 49.5 % of it is 70 % of half the diagonal. */}
        <radialGradient id={fade} gradientUnits="userSpaceOnUse" cx="50%" cy="50%" r="49.5%">
          <stop offset="0" stopColor="#fffbeb" stopOpacity={8 / 255} />
          <stop offset="1" stopColor="#fffbeb" stopOpacity="0" />
        </radialGradient>
      </defs>
      <path d={ROWS} stroke={stroke} fill="none" />
      <path d={COLUMNS} stroke={stroke} fill="none" />
    </svg>
  );
}
