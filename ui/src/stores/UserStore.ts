import { makeObservable, observable } from "mobx";

/** The account store's surface used by routes; the account client comes later. */
export class UserStore {
  readonly storeName = "user";
  freeUsageExceeded = false;

  constructor(_root?: unknown) {
    makeObservable(this, { freeUsageExceeded: observable });
  }

  async init(): Promise<void> {}
}
