// Records the scripted native side answers with in the page tests.
import type { GameMode } from '../src/api/types';

export function mode(id: string, name: string, change: Partial<GameMode> = {}): GameMode {
  return {
    id,
    name,
    tagline: `Le mode ${name}`,
    minecraft: '1.21.4',
    server: { host: `${id}.example`, port: 25565 },
    accounts: ['microsoft', 'offline'],
    accent: '#e8752a',
    recommendedRamMb: 4096,
    available: true,
    art: {
      icon: `https://web.example/art/${id} icône.png`,
      logoHeight: 40,
      backdrop: { kind: 'aurora', base: '#120a10', blobs: [] },
      tint: ['#000000', '#111111'],
    },
    ...change,
  };
}
