// A mod jar's file name as a player reads it: "examplemod-fabric-1.2.3.jar" is Examplemod 1.2.3.

export interface JarName {
  name: string;
  version: string | null;
}

const LOADER_SUFFIXES = new Set(['fabric', 'forge', 'neoforge', 'quilt', 'universal']);

export function parse_jar_name(file_name: string): JarName {
  const base = file_name.replace(/\.jar(\.disabled)?$/i, '');
  const cut = base.search(/-v?\d/);
  const [raw_name, version] = cut <= 0 ? [base, null] : [base.slice(0, cut), base.slice(cut + 1).replace(/^v/, '')];
  const parts = raw_name.split(/[-_]/).filter((part) => part !== '');
  while (parts.length > 1 && LOADER_SUFFIXES.has(parts.at(-1)!.toLowerCase())) parts.pop();
  const joined = parts.join(' ');
  return { name: joined.charAt(0).toUpperCase() + joined.slice(1), version };
}
