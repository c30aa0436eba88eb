import { describe, expect, it } from 'vitest';
import { moved_order } from './mode_order';

describe('moving a mode', () => {
  it('swaps with its neighbour and refuses to leave either end', () => {
    expect(moved_order(['a', 'b', 'c'], 1, -1)).toEqual(['b', 'a', 'c']);
    expect(moved_order(['a', 'b', 'c'], 1, 1)).toEqual(['a', 'c', 'b']);
    expect(moved_order(['a', 'b', 'c'], 0, -1)).toBeNull();
    expect(moved_order(['a', 'b', 'c'], 2, 1)).toBeNull();
  });
});
