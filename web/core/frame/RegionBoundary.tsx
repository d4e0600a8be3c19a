import { Component, type ReactNode } from 'react';
import { appStore } from '../store';

interface Props { children: ReactNode }
interface State { fault: string | null }

function faultText(error: unknown): string {
  return error instanceof Error ? `${error.name}: ${error.message}` : String(error);
}

/**
 * Keeps a render fault inside one place of the frame: the place shows the fault in one line and
 * tries again at the next change of the store, while the frame and the other places go on.
 */
export class RegionBoundary extends Component<Props, State> {
  override state: State = { fault: null };
  private unsubscribe: (() => void) | null = null;

  static getDerivedStateFromError(error: unknown): State {
    return { fault: faultText(error) };
  }

  override componentDidMount(): void {
    this.unsubscribe = appStore.subscribe(() => {
      if (this.state.fault !== null) this.setState({ fault: null });
    });
  }

  override componentWillUnmount(): void {
    this.unsubscribe?.();
  }

  override render(): ReactNode {
    if (this.state.fault !== null) return <p className="region-error" role="alert">{this.state.fault}</p>;
    return this.props.children;
  }
}
