// A post's markdown: CommonMark with every line break kept, no raw HTML, no pictures, and links
// that open in the system browser only when they are https.
import type { ReactNode } from 'react';
import Markdown, { type Components } from 'react-markdown';
import { LauncherApi } from '../../api/launcher_api';

interface MdNode {
  type: string;
  value?: string;
  children?: MdNode[];
}

const LINE_BREAK = /\r\n|\n|\r/;

/** Turns each line break inside text into a hard break; code keeps its own. */
export function hard_line_breaks(node: MdNode): void {
  if (!node.children) return;
  node.children = node.children.flatMap((child): MdNode[] => {
    if (child.type !== 'text' || child.value === undefined) {
      hard_line_breaks(child);
      return [child];
    }
    return child.value.split(LINE_BREAK).flatMap((part, index): MdNode[] => [
      ...(index > 0 ? [{ type: 'break' }] : []),
      ...(part ? [{ type: 'text', value: part }] : []),
    ]);
  });
}

function remark_hard_breaks() {
  return (tree: MdNode) => hard_line_breaks(tree);
}

function NewsLink({ href, children }: { href?: string; children?: ReactNode }) {
  if (!href?.startsWith('https://')) return <>{children}</>;
  return (
    <button type="button" className="news-link" title={href} onClick={() => void LauncherApi.openExternal(href).catch(() => {})}>
      {children}
    </button>
  );
}

const COMPONENTS: Components = {
  a: ({ href, children }) => <NewsLink href={href}>{children}</NewsLink>,
};

export function NewsMarkdown({ content }: { content: string }) {
  return (
    <div className="news-md select-text">
      <Markdown skipHtml disallowedElements={['img']} remarkPlugins={[remark_hard_breaks]} components={COMPONENTS}>
        {content}
      </Markdown>
    </div>
  );
}
