// A mod's icon, or the generic package icon when it has none or its picture fails to load.
import { Package } from 'lucide-react';
import { useEffect, useState } from 'react';

export function ModIcon({ url, size = 40, grey = false }: { url: string | null; size?: number; grey?: boolean }) {
  const [failed, set_failed] = useState(false);
  useEffect(() => set_failed(false), [url]);
  const style = { width: size, height: size, filter: grey ? 'grayscale(1)' : undefined };
  if (!url || failed) {
    return (
      <span style={style} className="flex shrink-0 items-center justify-center rounded-xl bg-[#fffbeb12] text-[var(--ink-3)]">
        <Package aria-hidden="true" className="size-1/2" />
      </span>
    );
  }
  return <img src={url} alt="" style={style} className="shrink-0 rounded-xl object-cover" onError={() => set_failed(true)} />;
}
