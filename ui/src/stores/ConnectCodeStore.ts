/** Connect-code purchases; not wired in yet. */
export class ConnectCodeStore {
  readonly storeName = "connectCode";

  constructor(readonly root?: unknown) {}

  async init(): Promise<void> {}
}
