// Stand-in for the native bridge in unit tests (`vi.mock('…/api/desktop')`): scripted answers per
// command (a promise that never settles keeps a call running), a record of every call with the signal that
// may give it up, and events emitted by the test.
import { vi } from 'vitest';
import type { Unlisten, WindowOperation } from '../desktop';

type Answer = (args: Record<string, unknown>) => unknown;
type Listener = (payload: unknown) => void;

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
  signal?: AbortSignal;
}

const answers = new Map<string, Answer>();
const listeners = new Map<string, Set<Listener>>();
export const calls: RecordedCall[] = [];

/** Scripts the answer of one command; a thrown value becomes the rejection. */
export function answer(cmd: string, reply: Answer): void {
  answers.set(cmd, reply);
}

export function emit(name: string, payload: unknown): void {
  for (const listener of [...(listeners.get(name) ?? [])]) listener(payload);
}

export function listener_count(name: string): number {
  return listeners.get(name)?.size ?? 0;
}

export function reset_desktop_mock(): void {
  answers.clear();
  listeners.clear();
  calls.length = 0;
}

export const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}, signal?: AbortSignal) => {
  calls.push(signal ? { cmd, args, signal } : { cmd, args });
  const reply = answers.get(cmd);
  if (!reply) throw `Command ${cmd} not found`;
  return reply(args);
});

export const listen = vi.fn(async (name: string, listener: Listener): Promise<Unlisten> => {
  const set = listeners.get(name) ?? new Set<Listener>();
  listeners.set(name, set);
  const entry: Listener = (payload) => listener(payload);
  set.add(entry);
  return () => {
    set.delete(entry);
  };
});

// Addresses are pure: the real conversion serves the tests too.
const actual = await vi.importActual<typeof import('../desktop')>('../desktop');
export const scheme_src = actual.scheme_src;

export const window_operation = vi.fn((operation: WindowOperation) => invoke(`window.${operation}`));

export const listen_resized = vi.fn(async (): Promise<Unlisten> => () => {});

export const enable_drag_regions = vi.fn();
