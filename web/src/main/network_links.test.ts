import { afterEach, describe, expect, it } from 'vitest';
import { discord_invite_url, store_page_url } from './network_links';

describe('network links', () => {
  afterEach(() => {
    delete window.__tess_network;
  });

  it('come from the addresses the shell hands over', () => {
    window.__tess_network = { site: 'https://www.reseau.example', discordInvite: 'https://discord.gg/abc' };
    expect(store_page_url('Zoé d/x', 'quelt')).toBe('https://www.reseau.example/fr/store?category=quelt&username=Zo%C3%A9+d%2Fx');
    expect(store_page_url(null)).toBe('https://www.reseau.example/fr/store');
    expect(discord_invite_url()).toBe('https://discord.gg/abc');
  });

  it('lead nowhere without them, or without an invite', () => {
    expect(store_page_url('Alex')).toBe('');
    expect(discord_invite_url()).toBe('');
    window.__tess_network = { site: 'https://reseau.example', discordInvite: '' };
    expect(discord_invite_url()).toBe('');
  });
});
