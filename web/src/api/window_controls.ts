// The window that runs this page: what its title bar's buttons do and when it was resized.
import { listen_resized, window_operation } from './desktop';

export const WindowControls = {
  minimize: () => window_operation('minimize'),
  toggleMaximize: () => window_operation('toggle_maximize'),
  // A close request: the shell decides between hiding to the tray and quitting.
  close: () => window_operation('close'),
  isMaximized: () => window_operation<boolean>('is_maximized'),
  onResized: (callback: () => void) => listen_resized(callback),
};
