/** The program's self-update flow; not wired in yet. */
export class AppUpdateStore {
  readonly storeName = "appUpdate";

  constructor(readonly root?: unknown) {}

  async init(): Promise<void> {}
}
