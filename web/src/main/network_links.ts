// The network's pages that the title bar opens. The shell admits them (its allowed sites are built
// from the same site address); change them together.
export const NETWORK_SITE_URL = 'https://tessaly.invalid';
export const DISCORD_INVITE_URL = 'https://discord.gg/tessaly';
export const STORE_WINDOW_LABEL = 'store';
export const STORE_WINDOW_TITLE = 'Boutique Tessaly';

/** The store page, with the player's name (and a category) as query keys when known. */
export function store_page_url(username: string | null, category?: string): string {
  const url = new URL('/fr/store', NETWORK_SITE_URL);
  if (category) url.searchParams.set('category', category);
  if (username) url.searchParams.set('username', username);
  return url.toString();
}
