// The frameless window's own minimise, maximise or restore, and close buttons.
import { Copy, Minus, Square, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { WindowControls } from '../api/window_controls';
import { IconButton } from './IconButton';

function log_failure(action: string) {
  return (failure: unknown) => console.warn(`window ${action} failed`, failure);
}

export function WindowButtons() {
  const [maximized, set_maximized] = useState(false);

  useEffect(() => {
    let live = true;
    const read = () =>
      WindowControls.isMaximized().then((value) => {
        if (live) set_maximized(value);
      }, log_failure('state'));
    void read();
    const unlisten = WindowControls.onResized(() => void read());
    return () => {
      live = false;
      void unlisten.then((stop) => stop());
    };
  }, []);

  return (
    <div className="flex items-center gap-1">
      <IconButton label="Réduire" onClick={() => void WindowControls.minimize().catch(log_failure('minimise'))}>
        <Minus size={16} />
      </IconButton>
      <IconButton
        label={maximized ? 'Restaurer' : 'Agrandir'}
        onClick={() => void WindowControls.toggleMaximize().catch(log_failure('maximise'))}
      >
        {maximized ? <Copy size={14} /> : <Square size={14} />}
      </IconButton>
      <IconButton label="Fermer" danger onClick={() => void WindowControls.close().catch(log_failure('close'))}>
        <X size={16} />
      </IconButton>
    </div>
  );
}
