// The shell of every dialog: a veiled backdrop over the whole window and a glass panel that keeps
// the focus, closes on Escape and on a press outside it.
import { AnimatePresence, motion } from 'motion/react';
import type { ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { use_escape_layer } from './escape_layer';
import { use_focus_trap } from './focus_trap';
import { Veil } from './Veil';

export interface ModalDialogProps {
  open: boolean;
  onClose: () => void;
  width?: number;
  height?: number;
  padded?: boolean;
  labelledBy?: string;
  children?: ReactNode;
}

const PANEL_SPRING = { type: 'spring', stiffness: 320, damping: 28 } as const;

export function ModalDialog({ open, onClose, width = 520, height, padded = true, labelledBy, children }: ModalDialogProps) {
  use_escape_layer(open, onClose);
  const panel = use_focus_trap<HTMLDivElement>(open);
  return createPortal(
    <AnimatePresence>
      {open && (
        <Veil
          key="backdrop"
          className="modal-backdrop"
          testId="modal-backdrop"
          onMouseDown={(event) => {
            if (event.target !== event.currentTarget) return;
            // Keep the press from moving the focus to the page, so that it returns to the opener.
            event.preventDefault();
            onClose();
          }}
        >
          <motion.div
            ref={panel}
            role="dialog"
            aria-modal="true"
            aria-labelledby={labelledBy}
            tabIndex={-1}
            className="modal-panel"
            style={{ width, height, padding: padded ? 32 : 0 }}
            initial={{ opacity: 0, y: 18, scale: 0.97 }}
            animate={{ opacity: 1, y: 0, scale: 1 }}
            exit={{ opacity: 0, y: 10, scale: 0.98 }}
            transition={PANEL_SPRING}
          >
            {children}
          </motion.div>
        </Veil>
      )}
    </AnimatePresence>,
    document.body,
  );
}
