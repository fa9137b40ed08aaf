import { action, makeObservable, observable } from "mobx";

export type SpeedtestButtonState = "idle" | "running" | "done" | "pending-reset";

/** What the speed-test screen publishes for the big button on its tab. */
class SpeedtestButton {
  state: SpeedtestButtonState = "idle";
  onPress: (() => void) | null = null;

  constructor() {
    makeObservable(this, { state: observable, setState: action });
  }

  setState(state: SpeedtestButtonState): void {
    this.state = state;
  }

  press(): void {
    this.onPress?.();
  }
}

export const speedtestButton = new SpeedtestButton();
