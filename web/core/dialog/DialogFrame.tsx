// The frame of every dialog of the page: the mask and the box, drawn at the end of the body
// whatever region renders them, so a dialog is never inside the page it makes inert. The box is
// a modal dialog named by its `DialogTitle` (or its `label`); while it is the top dialog it
// holds the focus and Escape runs its `onCancel` (dialogStack.ts).
import {
  createContext, useContext, useId, useLayoutEffect, useRef, type MouseEventHandler, type ReactNode, type RefObject,
} from 'react';
import { createPortal } from 'react-dom';
import { openDialog } from './dialogStack';

const TitleId = createContext<string | undefined>(undefined);

/**
 * Notes the focused element as the dialog mounts. The first child of the box, its layout effect
 * runs after a context menu that closed in the same commit gave the focus back to its opener,
 * and before a control of the body takes the focus with `autoFocus`.
 */
function FocusProbe({ openerRef }: { openerRef: RefObject<Element | null> }) {
  useLayoutEffect(() => {
    openerRef.current = document.activeElement;
  }, [openerRef]);
  return null;
}

export interface DialogFrameProps {
  /** The box's classes: "modal" and the dialog's own. */
  className: string;
  /** The mask's classes; null where the box covers the window itself. */
  mask?: string | null;
  as?: 'div' | 'section';
  role?: 'dialog' | 'alertdialog';
  /** The accessible name, where the dialog is not named by its heading. */
  label?: string;
  /** Escape: the dialog's own cancel; absent where it has none, and Escape does nothing. */
  onCancel?: (() => void) | undefined;
  /** On opening the focus goes to the box itself (it takes no Tab stop), not to its first control. */
  focusBox?: boolean;
  onClick?: MouseEventHandler<HTMLElement>;
  children: ReactNode;
}

export function DialogFrame({
  className, mask = 'modal-mask', as: Box = 'div', role = 'dialog', label, onCancel, focusBox = false, onClick, children,
}: DialogFrameProps) {
  const titleId = useId();
  const maskRef = useRef<HTMLDivElement>(null);
  const boxRef = useRef<HTMLElement>(null);
  const openerRef = useRef<Element | null>(null);
  const cancelRef = useRef(onCancel);
  useLayoutEffect(() => {
    cancelRef.current = onCancel;
  });
  useLayoutEffect(() => {
    const box = boxRef.current!;
    return openDialog({ root: maskRef.current ?? box, box, cancel: () => cancelRef.current?.(), focusBox, opener: openerRef.current });
    // Once per dialog: it stays on the stack until it goes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const box = (
    <Box
      ref={boxRef as never}
      className={className}
      role={role}
      aria-modal="true"
      aria-label={label}
      aria-labelledby={label === undefined ? titleId : undefined}
      tabIndex={focusBox ? -1 : undefined}
      onClick={onClick}
    >
      <FocusProbe openerRef={openerRef} />
      <TitleId.Provider value={titleId}>{children}</TitleId.Provider>
    </Box>
  );
  return createPortal(mask === null ? box : <div ref={maskRef} className={mask}>{box}</div>, document.body);
}

/** The dialog's heading, which names it. */
export function DialogTitle({ children }: { children: ReactNode }) {
  return <h3 id={useContext(TitleId)}>{children}</h3>;
}
