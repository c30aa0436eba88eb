// Starts a page document: the web-view lock-down, the fonts and theme, then the React tree, with
// motion following the system's reduced-motion preference.
import '@fontsource-variable/inter';
import '@fontsource-variable/bricolage-grotesque';
import '../styles/theme.css';
import { MotionConfig } from 'motion/react';
import { StrictMode, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { lock_down_webview } from '../api/lock_down';

export function mount_page(page: ReactNode): void {
  lock_down_webview();
  const container = document.getElementById('root');
  if (!container) throw new Error('the page document has no #root element');
  createRoot(container).render(
    <StrictMode>
      <MotionConfig reducedMotion="user">{page}</MotionConfig>
    </StrictMode>,
  );
}
