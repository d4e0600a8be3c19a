const root = document.getElementById("root");
root.textContent = "Привет";
