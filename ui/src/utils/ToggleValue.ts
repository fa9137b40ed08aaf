import { action, makeObservable, observable } from "mobx";
import { useState } from "react";

/** An observable switch. */
export class ToggleValue {
  value: boolean;

  constructor(initial: boolean) {
    this.value = initial;
    makeObservable(this, {
      value: observable,
      toggle: action,
      set: action,
      enable: action,
      disable: action,
    });
  }

  toggle = (): void => {
    this.value = !this.value;
  };
  set = (value: boolean): void => {
    this.value = value;
  };
  enable = (): void => {
    this.value = true;
  };
  disable = (): void => {
    this.value = false;
  };
}

/** A switch that lives as long as the component. */
export function useToggleValue(initial: boolean): ToggleValue {
  const [toggle] = useState(() => new ToggleValue(initial));
  return toggle;
}
