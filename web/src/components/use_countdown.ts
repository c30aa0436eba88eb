// A countdown in whole seconds: reset while not running, frozen while paused, and the latest expiry
// callback called once it reaches 0 while running.
import { useEffect, useRef, useState } from 'react';

export function use_countdown(seconds: number, running: boolean, paused: boolean, on_expiry: () => void): number {
  const [left, set_left] = useState(seconds);
  const expiry = useRef(on_expiry);
  expiry.current = on_expiry;

  useEffect(() => {
    if (!running) set_left(seconds);
  }, [running, seconds]);

  useEffect(() => {
    if (!running || paused || left <= 0) return;
    const timer = window.setTimeout(() => set_left((value) => Math.max(0, value - 1)), 1000);
    return () => window.clearTimeout(timer);
  }, [running, paused, left]);

  useEffect(() => {
    if (running && left === 0) expiry.current();
  }, [running, left]);

  return left;
}
