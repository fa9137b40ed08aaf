import { action, makeObservable, observable } from "mobx";

/** The VPN-service install dialog's state; the checks come later. */
export class DaemonInstallStore {
  readonly storeName = "daemonInstall";
  showModal = false;
  installedVersion: string | null = null;

  constructor(_root?: unknown) {
    makeObservable(this, {
      showModal: observable,
      installedVersion: observable,
      setShowModal: action,
    });
  }

  async init(): Promise<void> {}

  setShowModal(value: boolean): void {
    this.showModal = value;
  }
}
