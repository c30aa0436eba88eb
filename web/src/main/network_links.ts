// The network's pages that the title bar opens. Their addresses are build settings of the launcher: the
// shell hands them to the page (window.__tess_network, set before the page loads) from the same settings
// as its own allowed sites, so the two always agree. A page without them (no shell) links nowhere.
export const STORE_WINDOW_LABEL = 'store';
export const STORE_WINDOW_TITLE = 'Boutique Tessaly';

interface NetworkAddresses {
  site: string; // the network's web site, without a trailing "/"
  discordInvite: string; // the invite link of its Discord server, "" when the build has none
}

declare global {
  interface Window {
    __tess_network?: NetworkAddresses;
  }
}

/** The Discord invite link, or '' when this build has none (the title bar then shows no Discord button). */
export function discord_invite_url(): string {
  return window.__tess_network?.discordInvite ?? '';
}

/** The store page, with the player's name (and a category) as query keys when known; '' without a site. */
export function store_page_url(username: string | null, category?: string): string {
  const site = window.__tess_network?.site;
  if (!site) return '';
  const url = new URL('/fr/store', site);
  if (category) url.searchParams.set('category', category);
  if (username) url.searchParams.set('username', username);
  return url.toString();
}
