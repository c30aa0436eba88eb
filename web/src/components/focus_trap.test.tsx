import { act, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { use_focus_trap } from './focus_trap';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let open_dialog: (open: boolean) => void = () => {};
let keep_opener: (keep: boolean) => void = () => {};

function Dialog({ open }: { open: boolean }) {
  const panel = use_focus_trap<HTMLDivElement>(open);
  return open ? (
    <div ref={panel} tabIndex={-1} role="dialog">
      <button type="button">Oui</button>
    </div>
  ) : null;
}

// A row whose first control opens a dialog; what the dialog does may take that control away.
function Screen() {
  const [open, set_open] = useState(false);
  const [opener, set_opener] = useState(true);
  open_dialog = set_open;
  keep_opener = set_opener;
  return (
    <>
      <header>
        <button type="button">Boutique</button>
      </header>
      <div data-testid="row">
        {opener && (
          <span>
            <button type="button" id="opener">
              Réglages
            </button>
          </span>
        )}
        <span>Jouer hors ligne</span>
        <button type="button" disabled>
          Mods
        </button>
        <button type="button">Installer</button>
      </div>
      <Dialog open={open} />
    </>
  );
}

const host = document.createElement('div');
document.body.append(host);
const root = createRoot(host);

afterEach(() => act(() => root.render(null)));

function open_from_opener(): void {
  act(() => root.render(<Screen />));
  document.getElementById('opener')!.focus();
  act(() => open_dialog(true));
  expect(document.activeElement?.getAttribute('role')).toBe('dialog');
}

describe('focus trap', () => {
  it('gives the focus back to the control that had it', () => {
    open_from_opener();
    act(() => open_dialog(false));
    expect(document.activeElement?.id).toBe('opener');
  });

  it('gives it to the first enabled control of the nearest container still shown when that control is gone', () => {
    open_from_opener();
    act(() => {
      keep_opener(false);
      open_dialog(false);
    });
    expect(document.activeElement?.textContent).toBe('Installer');
  });
});
