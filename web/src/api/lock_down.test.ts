import { beforeAll, describe, expect, it } from 'vitest';
import { lock_down_webview } from './lock_down';

beforeAll(lock_down_webview);

function press(init: KeyboardEventInit): boolean {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  document.body.dispatchEvent(event);
  return event.defaultPrevented;
}

describe('keys of a browser', () => {
  it.each([
    ['F12', {}, true],
    ['F5', {}, true],
    ['F3', {}, true],
    ['F7', {}, true],
    ['r', { ctrlKey: true }, true],
    ['0', { ctrlKey: true }, true],
    ['+', { ctrlKey: true }, true],
    ['=', { metaKey: true }, true],
    ['P', { ctrlKey: true, shiftKey: true }, true],
    ['C', { ctrlKey: true, shiftKey: true }, true],
    ['I', { ctrlKey: true, shiftKey: true }, true],
    ['c', { ctrlKey: true }, false],
    ['v', { ctrlKey: true }, false],
    ['x', { ctrlKey: true }, false],
    ['a', { ctrlKey: true }, false],
    ['z', { ctrlKey: true }, false],
    ['V', { ctrlKey: true, shiftKey: true }, false],
    ['r', {}, false],
    ['Escape', {}, false],
  ])('%s with %j suppressed: %s', (key, modifiers, suppressed) => {
    expect(press({ key, ...modifiers })).toBe(suppressed);
  });

  it('stops a suppressed key before the page sees it', () => {
    let seen = false;
    const listener = () => {
      seen = true;
    };
    document.body.addEventListener('keydown', listener);
    press({ key: 'F5' });
    expect(seen).toBe(false);
    press({ key: 'c', ctrlKey: true });
    expect(seen).toBe(true);
    document.body.removeEventListener('keydown', listener);
  });
});

describe('context menu, zoom and drops', () => {
  function fire(target: Element, event: Event): boolean {
    target.dispatchEvent(event);
    return event.defaultPrevented;
  }

  it('keeps the context menu only in editable fields or over a selection', () => {
    document.body.innerHTML = '<p id="text">Bonjour</p><input id="field"><div id="edit" contenteditable=""><span id="inner">x</span></div>';
    const menu = () => new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    expect(fire(document.getElementById('text')!, menu())).toBe(true);
    expect(fire(document.getElementById('field')!, menu())).toBe(false);
    expect(fire(document.getElementById('inner')!, menu())).toBe(false);
    const range = document.createRange();
    range.selectNodeContents(document.getElementById('text')!);
    document.getSelection()!.addRange(range);
    expect(fire(document.getElementById('text')!, menu())).toBe(false);
    document.getSelection()!.removeAllRanges();
  });

  it('suppresses zoom by wheel, drag-over and drop', () => {
    expect(fire(document.body, new WheelEvent('wheel', { bubbles: true, cancelable: true, ctrlKey: true }))).toBe(true);
    expect(fire(document.body, new WheelEvent('wheel', { bubbles: true, cancelable: true }))).toBe(false);
    expect(fire(document.body, new Event('dragover', { bubbles: true, cancelable: true }))).toBe(true);
    expect(fire(document.body, new Event('drop', { bubbles: true, cancelable: true }))).toBe(true);
  });
});
