// Starts a page document: the web-view lock-down, the fonts and theme, then the React tree, with
// motion following the system's reduced-motion preference.
import '@fontsource-variable/inter';
import '@fontsource-variable/bricolage-grotesque';
import '../styles/theme.css';
import { MotionConfig } from 'motion/react';
import { StrictMode, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { lock_down_webview } from '../api/lock_down';

// The animation library hands opacity, transform and filter animations to the web engine's own
// (Element.animate) wherever it can. In this engine what those leave behind is not all given back once
// they end and their elements are gone: over minutes of mode switches and dialogs the web process kept
// growing. Without Element.animate the library plays the same animations itself, frame by frame, and
// leaves nothing to the engine.
function play_animations_in_the_page(): void {
  Reflect.deleteProperty(Element.prototype, 'animate');
}

export function mount_page(page: ReactNode): void {
  lock_down_webview();
  play_animations_in_the_page();
  const container = document.getElementById('root');
  if (!container) throw new Error('the page document has no #root element');
  createRoot(container).render(
    <StrictMode>
      <MotionConfig reducedMotion="user">{page}</MotionConfig>
    </StrictMode>,
  );
}
