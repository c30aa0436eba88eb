import { beforeEach, describe, expect, it, vi } from 'vitest';
import { mark_news_read, NEWS_READ_KEY, read_news_set, reload_read_news } from './read_news';

describe('read posts', () => {
  beforeEach(() => {
    window.localStorage.clear();
    reload_read_news();
  });

  it.each([
    ['{"a":1}', []],
    ['not json', []],
    ['["a", 3, "b", null]', ['a', 'b']],
  ])('reads %s from storage as %o', (stored, ids) => {
    window.localStorage.setItem(NEWS_READ_KEY, stored);
    expect([...read_news_set()]).toEqual(ids);
  });

  it('keeps the last 400 ids in storage, oldest first, and ignores a post read twice', () => {
    for (let n = 0; n < 401; n += 1) mark_news_read(`p${n}`);
    const stored = JSON.parse(window.localStorage.getItem(NEWS_READ_KEY) ?? '[]') as string[];
    expect(stored).toHaveLength(400);
    expect(stored[0]).toBe('p1');
    const before = read_news_set();
    mark_news_read('p400');
    expect(read_news_set()).toBe(before);
  });

  it('stays in memory when storage refuses the write', () => {
    const spy = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    mark_news_read('p1');
    expect(read_news_set().has('p1')).toBe(true);
    spy.mockRestore();
  });
});
