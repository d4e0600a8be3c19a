// A name the user typed, wherever it shows: one line, cut with an ellipsis where its place ends
// (the engine cuts between whole graphemes), the whole name as its title; `bold` draws it in bold
// as a flex row's own item.
export function Name({ text, className, bold = false }: { text: string; className?: string; bold?: boolean }) {
  const classes = className === undefined ? 'name' : `name ${className}`;
  return bold ? <b className={classes} title={text}>{text}</b> : <span className={classes} title={text}>{text}</span>;
}
