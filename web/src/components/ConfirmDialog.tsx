// A yes-or-cancel question before a destructive action; while the action runs it cannot be dismissed.
import { LoaderCircle } from 'lucide-react';
import { useId, type ReactNode } from 'react';
import { Button } from './Button';
import { ModalDialog } from './ModalDialog';

export interface ConfirmDialogProps {
  open: boolean;
  title: string;
  confirmLabel: string;
  busy?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
  children?: ReactNode;
}

export function ConfirmDialog({ open, title, confirmLabel, busy = false, onConfirm, onCancel, children }: ConfirmDialogProps) {
  const title_id = useId();
  const cancel = () => {
    if (!busy) onCancel();
  };
  return (
    <ModalDialog open={open} onClose={cancel} width={460} labelledBy={title_id}>
      <h2 id={title_id} className="display text-[24px] font-bold leading-tight">
        {title}
      </h2>
      <div className="mt-3 text-[14px] text-[var(--ink-2)]">{children}</div>
      <div className="mt-7 flex justify-end gap-3">
        <Button disabled={busy} onClick={cancel}>
          Annuler
        </Button>
        <Button variant="danger" disabled={busy} onClick={onConfirm}>
          {busy && <LoaderCircle aria-hidden="true" className="size-4 animate-spin" />}
          {confirmLabel}
        </Button>
      </div>
    </ModalDialog>
  );
}
