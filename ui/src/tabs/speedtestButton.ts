import { action, makeObservable, observable } from "mobx";

export type SpeedtestButtonState = "idle" | "running" | "done" | "pending-reset";

/** What the speed-test screen publishes for the big button on its tab. */
class SpeedtestButton {
  state: SpeedtestButtonState = "idle";
  /** Not observed: the button calls whatever is there when pressed. */
  onPress: (() => void) | null = null;

  constructor() {
    makeObservable(this, { state: observable, update: action, reset: action });
  }

  update(state: SpeedtestButtonState, onPress: (() => void) | null): void {
    this.state = state;
    this.onPress = onPress;
  }

  reset(): void {
    this.update("idle", null);
  }

  press(): void {
    this.onPress?.();
  }
}

export const speedtestButton = new SpeedtestButton();
