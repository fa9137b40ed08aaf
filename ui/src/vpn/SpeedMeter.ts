import { action, makeObservable, observable } from "mobx";

/** One live speed in bytes per second. */
export class SpeedMeter {
  speed = 0;

  constructor() {
    makeObservable(this, { speed: observable, set: action });
  }

  set(value: number): void {
    this.speed = value;
  }
}
