// Which peer's screen the screen panel shows: the selected peer's when it is there and not
// hidden, else the first visible one in arrival order, else none ("").
export function shownScreenPeer(
  streams: ReadonlyMap<string, MediaStream>,
  hidden: ReadonlyMap<string, boolean>,
  selectedPeer: string,
): string {
  if (selectedPeer !== '' && streams.has(selectedPeer) && hidden.get(selectedPeer) !== true) return selectedPeer;
  for (const peer of streams.keys()) if (hidden.get(peer) !== true) return peer;
  return '';
}
