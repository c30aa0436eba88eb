// A page of the shared components for the browser tests: a popover with a dialog opened from it,
// a confirmation with a busy phase, a dialog without focusable content, and a live counter. The
// tests steer it through "harness" events on the window.
import { useEffect, useState } from 'react';
import { Button } from '../src/components/Button';
import { ConfirmDialog } from '../src/components/ConfirmDialog';
import { use_escape_layer } from '../src/components/escape_layer';
import { LiveCountBadge } from '../src/components/LiveCountBadge';
import { ModalDialog } from '../src/components/ModalDialog';
import { mount_page } from '../src/components/mount_page';

export interface HarnessCommand {
  finish?: true;
  count?: number | null;
}

function use_harness_commands(on_command: (command: HarnessCommand) => void): void {
  useEffect(() => {
    const listener = (event: Event) => on_command((event as CustomEvent<HarnessCommand>).detail);
    window.addEventListener('harness', listener);
    return () => window.removeEventListener('harness', listener);
  }, [on_command]);
}

function Harness() {
  const [popover, set_popover] = useState(false);
  const [dialog, set_dialog] = useState(false);
  const [empty, set_empty] = useState(false);
  const [confirm, set_confirm] = useState(false);
  const [busy, set_busy] = useState(false);
  const [confirmed, set_confirmed] = useState(0);
  const [count, set_count] = useState<number | null>(1234567);

  use_escape_layer(popover, () => set_popover(false));
  use_harness_commands((command) => {
    if (command.finish) {
      set_busy(false);
      set_confirm(false);
    }
    if (command.count !== undefined) set_count(command.count);
  });

  return (
    <main className="flex flex-col items-start gap-3 p-6">
      <Button id="open-popover" onClick={() => set_popover((open) => !open)}>
        Menu
      </Button>
      {popover && (
        <div id="popover" className="glass rounded-xl p-3">
          <Button id="open-dialog" onClick={() => set_dialog(true)}>
            Ouvrir le dialogue
          </Button>
        </div>
      )}
      <Button id="open-confirm" variant="danger" onClick={() => set_confirm(true)}>
        Désinstaller
      </Button>
      <Button id="open-empty" onClick={() => set_empty(true)}>
        Vide
      </Button>
      <p id="confirmed">{confirmed}</p>
      <p id="badge">
        En ligne <LiveCountBadge value={count} title="Membres connectés" />
      </p>

      <ModalDialog open={dialog} onClose={() => set_dialog(false)} labelledBy="dialog-title">
        <h2 id="dialog-title">Paramètres</h2>
        <input id="field-first" aria-label="Premier" />
        <input
          id="field-escape"
          aria-label="Recherche"
          onKeyDown={(event) => {
            if (event.key === 'Escape') event.preventDefault();
          }}
        />
        <Button id="dialog-last">Enregistrer</Button>
      </ModalDialog>

      <ModalDialog open={empty} onClose={() => set_empty(false)}>
        <p>Rien à sélectionner.</p>
      </ModalDialog>

      <ConfirmDialog
        open={confirm}
        title="Désinstaller ce mode ?"
        confirmLabel="Désinstaller"
        busy={busy}
        onConfirm={() => {
          set_busy(true);
          set_confirmed((n) => n + 1);
        }}
        onCancel={() => set_confirm(false)}
      >
        Les fichiers du mode seront supprimés.
      </ConfirmDialog>
    </main>
  );
}

mount_page(<Harness />);
