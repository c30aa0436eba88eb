// A player's head: the rendered head, else the helm picture, else the first letter of the name.
import { useState } from 'react';
import { account_avatar_url, account_helm_url } from '../../api/helpers';
import type { Account } from '../../api/types';

type Stage = 'head' | 'helm' | 'letter';

export function avatar_radius(size: number): number {
  return Math.max(6, Math.round(size * 0.28));
}

function Avatar({ account, size }: { account: Account; size: number }) {
  const [stage, set_stage] = useState<Stage>('head');
  const box = { width: size, height: size, borderRadius: avatar_radius(size), background: 'var(--brand-plum)' };
  if (stage === 'letter') {
    return (
      <span
        aria-hidden="true"
        className="inline-flex shrink-0 items-center justify-center font-bold"
        style={{ ...box, color: '#fffbeb', fontSize: size * 0.42 }}
      >
        {account.username.charAt(0).toUpperCase()}
      </span>
    );
  }
  return (
    <img
      alt=""
      src={stage === 'head' ? account_avatar_url(account, 64) : account_helm_url(account, 64)}
      className="shrink-0 object-cover"
      style={{ ...box, imageRendering: 'pixelated' }}
      onError={() => set_stage(stage === 'head' ? 'helm' : 'letter')}
    />
  );
}

export function AccountAvatar({ account, size = 32 }: { account: Account; size?: number }) {
  // A change of account starts again from the head picture.
  return <Avatar key={`${account.uuid}:${account.username}`} account={account} size={size} />;
}
