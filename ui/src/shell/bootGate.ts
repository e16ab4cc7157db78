/** A one-shot signal: closed at start-up, released exactly once, never closed again. */
export interface BootGate {
  readonly released: boolean;
  wait(): Promise<void>;
  release(): void;
}

export function createBootGate(): BootGate {
  let open!: () => void;
  const opened = new Promise<void>((resolve) => {
    open = resolve;
  });
  let released = false;
  return {
    get released() {
      return released;
    },
    wait: () => opened,
    release() {
      if (released) return;
      released = true;
      open();
    },
  };
}
