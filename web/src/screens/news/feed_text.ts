// The sentence of one live-feed entry, in parts so the screen can highlight the values.
import type { FeedEntry } from '../../api/types';
import { format_compact_count } from '../../components/format';

export interface FeedPart {
  text: string;
  highlight: boolean;
}

const plain = (text: string): FeedPart => ({ text, highlight: false });
const value = (text: string): FeedPart => ({ text, highlight: true });

export function feed_entry_parts(entry: FeedEntry): FeedPart[] {
  switch (entry.kind) {
    case 'firstJoin':
      return [plain("s'est connecté")];
    case 'shopPurchase':
      return [plain('a acheté '), value(entry.label)];
    case 'vote':
      return [plain('a voté pour le serveur')];
    case 'clanCreated':
      return [plain('Le clan '), value(entry.name), plain(" vient d'être fondé")];
    case 'coinflip':
      return [plain('rafle '), value(format_compact_count(entry.pot)), plain(` à ${entry.loser}`)];
    case 'auctionSold':
      return [
        plain(`vend ${entry.count > 1 ? `${entry.count}× ` : ''}${entry.item} pour `),
        value(format_compact_count(entry.price)),
      ];
  }
}

export function feed_entry_text(entry: FeedEntry): string {
  return feed_entry_parts(entry)
    .map((part) => part.text)
    .join('');
}

export function feed_entry_tooltip(entry: FeedEntry): string {
  const sentence = feed_entry_text(entry);
  return entry.player ? `${entry.player} ${sentence}` : sentence;
}
