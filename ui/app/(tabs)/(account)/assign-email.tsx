export { AssignEmailScreen as default } from "@/screens/assign-email/AssignEmailScreen";
