import { computed, makeObservable, observable } from "mobx";

/**
 * The bundle-update store's surface that the boot sequence relies on. The boot
 * check itself is not wired in yet: `check` finishes at once with nothing found.
 */
export class OtaUpdateStore {
  readonly storeName = "update";
  checking = false;
  downloading = false;
  available = false;
  showUI = false;
  error: string | null = null;
  pendingReload = false;
  firstRun = true;
  root: unknown = null;

  constructor() {
    makeObservable(this, {
      checking: observable,
      downloading: observable,
      available: observable,
      showUI: observable,
      error: observable,
      pendingReload: observable,
      hasSomething: computed,
      isFinished: computed,
    });
  }

  get hasSomething(): boolean {
    return (
      (this.showUI && (this.checking || this.downloading || this.available)) || this.error !== null
    );
  }

  get isFinished(): boolean {
    return !this.checking && !this.downloading && !this.available && this.error === null;
  }

  preinit(root: unknown): void {
    this.root = root;
  }

  async init(): Promise<void> {}

  async check(): Promise<void> {
    this.firstRun = false;
  }
}
