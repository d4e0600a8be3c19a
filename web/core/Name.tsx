// A name the user typed, wherever it shows: one line, cut with an ellipsis where its place ends
// (the engine cuts between whole graphemes), the whole name as its title.
export function Name({ text, className }: { text: string; className?: string }) {
  return <span className={className === undefined ? 'name' : `name ${className}`} title={text}>{text}</span>;
}
