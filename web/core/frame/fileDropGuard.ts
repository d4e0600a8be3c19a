/**
 * A file dropped outside the main area would make the web view open it in place of the page,
 * ending the session. Files are refused everywhere but the main area, which routes them itself;
 * the guard stands for the whole page, the sign-in screen included.
 */
export function installFileDropGuard(): () => void {
  const carriesFiles = (event: DragEvent) => event.dataTransfer?.types.includes('Files') === true;
  const onDragOver = (event: DragEvent) => {
    if (!carriesFiles(event)) return;
    const inMain = event.target instanceof Element && event.target.closest('main.content') !== null;
    if (!inMain && event.dataTransfer !== null) event.dataTransfer.dropEffect = 'none';
    event.preventDefault();
  };
  const onDrop = (event: DragEvent) => {
    if (carriesFiles(event)) event.preventDefault();
  };
  window.addEventListener('dragover', onDragOver);
  window.addEventListener('drop', onDrop);
  return () => {
    window.removeEventListener('dragover', onDragOver);
    window.removeEventListener('drop', onDrop);
  };
}
