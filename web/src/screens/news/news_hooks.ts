// Small live values of the news strip: the strip's width and a clock that ticks each minute.
import { useEffect, useRef, useState, type RefObject } from 'react';

export function use_element_width<T extends HTMLElement>(): [RefObject<T | null>, number] {
  const element = useRef<T>(null);
  const [width, set_width] = useState(0);
  useEffect(() => {
    const target = element.current;
    if (!target) return;
    set_width(target.clientWidth);
    const observer = new ResizeObserver(() => set_width(target.clientWidth));
    observer.observe(target);
    return () => observer.disconnect();
  }, []);
  return [element, width];
}

export function use_minute_clock(): number {
  const [now, set_now] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => set_now(Date.now()), 60_000);
    return () => clearInterval(timer);
  }, []);
  return now;
}
