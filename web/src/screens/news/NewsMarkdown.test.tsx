import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { describe, expect, it, vi } from 'vitest';
import { calls, reset_desktop_mock, answer } from '../../api/__mocks__/desktop';
import { NewsMarkdown } from './NewsMarkdown';

vi.mock('../../api/desktop');

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function render(content: string): HTMLElement {
  const container = document.createElement('div');
  act(() => createRoot(container).render(<NewsMarkdown content={content} />));
  return container;
}

describe('news markdown', () => {
  it('keeps every line break of the text but leaves code alone', () => {
    const element = render('one\ntwo\r\nthree\rfour\n\n```\na\nb\n```');
    expect(element.querySelector('p')?.innerHTML.replaceAll('\n', '')).toBe('one<br>two<br>three<br>four');
    expect(element.querySelector('code')?.innerHTML).toBe('a\nb\n');
  });

  it('drops raw HTML and pictures, and keeps http links as plain text', () => {
    const element = render('<div class="x">caché</div>\n\nvoir ![chat](https://cdn.example/c.png) et [ici](http://a.example/)');
    expect(element.querySelector('div.x')).toBeNull();
    expect(element.textContent).not.toContain('caché');
    expect(element.querySelector('img')).toBeNull();
    expect(element.querySelector('a')).toBeNull();
    expect(element.textContent).toContain('ici');
  });

  it('opens https links in the system browser', () => {
    reset_desktop_mock();
    answer('open_external', () => null);
    const element = render('[le site](https://tessaly.example/page)');
    const link = element.querySelector('button.news-link') as HTMLButtonElement;
    expect(link.title).toBe('https://tessaly.example/page');
    act(() => link.click());
    expect(calls).toEqual([{ cmd: 'open_external', args: { url: 'https://tessaly.example/page' } }]);
  });
});
