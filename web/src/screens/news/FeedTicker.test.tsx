import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { describe, expect, it } from 'vitest';
import type { FeedEntry } from '../../api/types';
import { FeedAvatar } from './FeedTicker';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const entry: FeedEntry = { id: '1', at: '2026-06-20T12:00:00Z', player: 'Zoé', uuid: null, kind: 'vote', service: 'top' };

describe('feed avatar', () => {
  it("shows the player's head, and the generic figure once the head cannot be fetched", () => {
    const container = document.createElement('div');
    act(() => createRoot(container).render(<FeedAvatar entry={entry} />));
    const head = container.querySelector('img');
    expect(head).not.toBeNull();
    act(() => head!.dispatchEvent(new Event('error')));
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('svg')).not.toBeNull();
  });
});
