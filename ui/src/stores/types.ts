// The store contract: every store names itself and has an init; the other
// steps are optional and the root store calls only what a store offers.
export interface Store {
  readonly storeName: string;
  init(): Promise<void> | void;
  preinit?(root: unknown): Promise<void> | void;
  postinit?(): Promise<void> | void;
  terminate?(): Promise<void> | void;
  reset?(): Promise<void> | void;
  getMetadata?(full?: boolean): unknown;
  onInfoUpdate?(info: unknown): Promise<void> | void;
}
